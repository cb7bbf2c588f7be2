; Listening test firmware of the Microwave II/XT's DSP56303: the test
; firmware of xt_dsp.asm (saw, host port, host command) with the ESSI 0
; receiver on as well. The receive interrupt keeps each slot's word and the
; transmit interrupt adds the last one kept to the slot's output, so the
; host's input passes through to transmitter 0 beside the saw, and the DSP
; takes one input frame for each frame it sends.
; X memory: $10 increment, $11 phase, $13 the last received word.
	org	p:$0
	jmp	start
	org	p:$30
	jsr	rxin
	org	p:$36
	jsr	txint
	org	p:$60
	jsr	rxint
	org	p:$72
	jsr	hcmd

	org	p:$100
start	move	#>$000007,y0
	movep	y0,x:$fffd		; PLL: 8 x 10.24 MHz
	move	#>$40,y0
	movep	y0,x:$ffc4		; host port on
	move	#>$01,y0
	movep	y0,x:$ffc2		; host receive interrupt
	clr	b
	move	b1,x:$10
	move	b1,x:$11
	move	b1,x:$13
	move	#>$001000,y0
	dc	$04C6D5			; movep y0,x:<<$ffffb5 (ESSI0 CRA: two slots a frame)
	move	#>$0F0000,y0
	dc	$04C6D6			; movep y0,x:<<$ffffb6 (ESSI0 CRB: TE0, RE, transmit and receive interrupts)
	andi	#$fc,mr
loop	wait
	jmp	loop

txint
	include	"xt_dsp_listen_isr.inc"
