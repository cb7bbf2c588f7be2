; Test firmware for the Virus set-ups with a second ESAI (the Snow, and each
; of the TI's DSPs), loaded straight into program memory, whose ESAI_1
; receiver may come on late. The main interface runs two slots a frame,
; ESAI_1 as many as its clock control word x:$22 gives (the test sets it
; before the DSP runs: two on the Snow, three on the TI); both run their
; transmitters from the start, the main receiver too, as every real
; operating system has it; ESAI_1's receiver comes on once the main
; interface has sent x:$20 slots (at once when x:$20 is 0; the test sets
; it before the DSP runs). Before it sets its interfaces up at all it counts
; x:$23 down (none when 0). ESAI_1's receiver interrupt keeps receiver 0's
; word of each slot, and that of a frame's first slot (on the TI the
; control word from the other DSP) apart; the main ESAI's transmitter 0
; sends the word kept, transmitter 2 the first slot's, so the input ESAI_1
; receives comes out of the main interface. ESAI_1's transmitter 0 sends
; the main slots sent so far (on the TI the control word to the other
; DSP). ESAI_1's
; registers lie at short Y addresses that a56 cannot encode; those moves
; are written as words.
; X memory: $11 main input, $13 ESAI_1 input, $14 ESAI_1's first slot's
; input, $20 the delay, $21 the main slots sent, $22 ESAI_1's clock control
; word, $23 the start's delay.
	org	p:$0
	jmp	start
	org	p:$30
	jsr	rx0
	org	p:$38
	jsr	tx0
	org	p:$70
	jsr	rx1
	org	p:$78
	jsr	tx1

	org	p:$100
start	move	#>$000009,y0
	movep	y0,x:$fffd		; PLL
	clr	b
	move	b1,x:$11
	move	b1,x:$13
	move	b1,x:$14
	move	b1,x:$21
	move	x:$23,a			; the start's delay
	move	#>1,x0
hold	tst	a
	jeq	setup
	sub	x0,a
	jmp	hold
setup	move	x:$22,y0
	dc	$04C636			; movep y0,y:<<$ffff96 (ESAI_1 TCCR: the test's slots)
	dc	$04C638			; movep y0,y:<<$ffff98 (ESAI_1 RCCR)
	move	#>$000200,y0
	dc	$04C6D6			; movep y0,x:<<$ffffb6 (TCCR: two slots)
	dc	$04C6D8			; movep y0,x:<<$ffffb8 (RCCR)
	move	#>$400001,y0
	dc	$04C635			; movep y0,y:<<$ffff95 (ESAI_1 TCR: TE0, transmit interrupt)
	dc	$04C6D7			; movep y0,x:<<$ffffb7 (RCR: RE0, receive interrupt)
	move	#>$400005,y0
	dc	$04C6D5			; movep y0,x:<<$ffffb5 (TCR: TE0, TE2, transmit interrupt)
	andi	#$fc,mr
late	ori	#$03,mr			; the interrupts change a and x0: none between
	move	x:$21,a			; the loads and the compare (the main slots sent
	move	x:$20,x0		; so far, the delay)
	cmp	x0,a
	andi	#$fc,mr			; leaves the condition codes
	jlt	late
	move	#>$400001,y0
	dc	$04C637			; movep y0,y:<<$ffff97 (ESAI_1 RCR: RE0, receive interrupt)
loop	wait
	jmp	loop

rx0	dc	$044EC8			; movep x:<<$ffffa8,a (RX0)
	move	a1,x:$11
	rti

tx0	move	x:$21,a
	move	#>1,x0
	add	x0,a
	move	a1,x:$21
	move	x:$13,a
	dc	$04CEC0			; movep a,x:<<$ffffa0 (TX0)
	move	x:$14,a
	dc	$04CEC2			; movep a,x:<<$ffffa2 (TX2)
	rti

; slot 0 is the one whose interrupt sees the frame sync (RFS, bit 6)
rx1	dc	$044E28			; movep y:<<$ffff88,a (ESAI_1 RX0)
	move	a1,x:$13
	dc	$044F33			; movep y:<<$ffff93,b (ESAI_1 status)
	move	#>$000040,y1
	and	y1,b
	tst	b
	jeq	rx1e
	move	a1,x:$14
rx1e	rti

tx1	move	x:$21,a
	dc	$04CE20			; movep a,y:<<$ffff80 (ESAI_1 TX0)
	rti
